import { countPreview, level1Count, level2Count, level3Count, level3Hint } from "../lib/counters";
import { tabAfterKey } from "../lib/tabs";
import { type GeneratorForm, type Level, LEVELS } from "./generatorStore";

const TAB_TEXT: Record<Level, string> = {
  1: "1级弹幕 (出现1次)",
  2: "2级弹幕 (出现7次)",
  3: "3级弹幕 (剩余平分)",
};
const AREA_LABEL: Record<Level, string> = {
  1: "1级弹幕 (每行一条，每条出现1次):",
  2: "2级弹幕 (每行一条，每条出现7次):",
  3: "3级弹幕 (每行一条，剩余数量平均分配):",
};

// One panel shows the selected level; every tab controls it.
const TAB_PANEL_ID = "level-panel";
const tabId = (level: Level) => `level-tab-${level}`;

/** The three levels' lists: a tab per level and the selected level's text with its count. */
export function LevelLists({ form }: { form: GeneratorForm }) {
  const { tab, setTab, config } = form;
  // Arrow keys, Home and End move between the tabs and select the one reached.
  const onTabKey = (event: KeyboardEvent) => {
    const next = tabAfterKey(event.key, LEVELS.indexOf(tab), LEVELS.length);
    if (next === null) return;
    event.preventDefault();
    setTab(LEVELS[next]);
    document.getElementById(tabId(LEVELS[next]))?.focus();
  };
  const n1 = config.level1_texts.length;
  const n2 = config.level2_texts.length;
  const n3 = config.level3_texts.length;
  const preview = countPreview(config.total_danmaku, n1, n2, n3);

  return (
    <>
      <div class="tabs" role="tablist" aria-label="弹幕级别" onKeyDown={onTabKey}>
        {LEVELS.map((level) => (
          <button
            type="button"
            role="tab"
            id={tabId(level)}
            aria-selected={tab === level}
            aria-controls={TAB_PANEL_ID}
            tabIndex={tab === level ? 0 : -1}
            class={tab === level ? "tab active" : "tab"}
            onClick={() => setTab(level)}
          >
            {TAB_TEXT[level]}
          </button>
        ))}
      </div>

      <div class="tab-content" role="tabpanel" id={TAB_PANEL_ID} aria-labelledby={tabId(tab)}>
        <div class="config-group" key={tab}>
          <label>
            <span class="label-text">{AREA_LABEL[tab]}</span>
            <textarea
              class="text-input"
              rows={6}
              placeholder="请输入弹幕文本，每行一条"
              value={form.raw[tab]}
              onInput={(event) => form.setLevelText(tab, event.currentTarget.value)}
            />
          </label>
          <div class="text-count">
            {tab === 1 && level1Count(n1)}
            {tab === 2 && level2Count(n2)}
            {tab === 3 && (
              <>
                {level3Count(n3, preview.share)}
                <span class="hint-text">{level3Hint(preview.rest)}</span>
              </>
            )}
          </div>
        </div>
      </div>
    </>
  );
}
