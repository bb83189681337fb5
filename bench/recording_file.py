#!/usr/bin/env python3
"""Writes a Bilibili comment file like a busy recording: COUNT comments at
random times over SECONDS (one hour by default), 85 in 100 scrolling (one of
those the other way), 10 top, 5 bottom; most at the standard size; a third
of the texts from a list of common ones, the rest said once.

    bench/recording_file.py COUNT OUT.xml [SECONDS] [SEED]
"""
import random
import sys

COMMON = ["哈哈哈哈哈哈", "前方高能预警", "草", "awsl", "2333333", "名场面", "字幕组辛苦了！",
          "this part is so good", "きたああああ", "泪目", "？？？", "好耶", "爷青回", "下次一定",
          "who else is watching in 2024?", "打卡", "来了来了", "笑死", "太强了", "hhhhhh"]
CJK = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严"
LATIN = "abcdefghijklmnopqrstuvwxyz      "


def text(rng):
    if rng.random() < 1 / 3:
        return rng.choice(COMMON)
    if rng.random() < 0.8:
        return "".join(rng.choice(CJK) for _ in range(rng.randint(2, 16)))
    return "".join(rng.choice(LATIN) for _ in range(rng.randint(4, 30))).strip() or "ok"


def main():
    count = int(sys.argv[1])
    out = sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 3600.0
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    times = sorted(rng.uniform(0, seconds) for _ in range(count))
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<i>\n<chatserver>chat.bilibili.com</chatserver>\n'
                f"<chatid>1</chatid>\n<maxlimit>{count}</maxlimit>\n<source>k-v</source>\n")
        for i, t in enumerate(times):
            r = rng.random()
            mode = 5 if r < 0.10 else 4 if r < 0.15 else 6 if r < 0.16 else 1
            size = rng.choices([25, 18, 36], [85, 10, 5])[0]
            colour = rng.choice([16777215] * 7 + [16711680, 65280, 16776960])
            p = f"{t:.3f},{mode},{size},{colour},{1700000000 + i},0,{rng.getrandbits(32):08x},{90000000000000000 + i},10"
            body = text(rng).replace("&", "&amp;").replace("<", "&lt;")
            f.write(f'<d p="{p}">{body}</d>\n')
        f.write("</i>\n")


if __name__ == "__main__":
    main()
