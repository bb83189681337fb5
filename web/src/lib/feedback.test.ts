import { describe, expect, it, vi } from "vitest";
import {
  buildFeedbackRequest,
  type FeedbackForm,
  type FeedbackRequest,
  findProductId,
  type HttpRequest,
  type HttpResponse,
  initialFeedback,
  refusalMessage,
  submitFeedback,
  validateFeedback,
} from "./feedback";

const form = (patch: Partial<FeedbackForm> = {}): FeedbackForm => ({
  ...initialFeedback(),
  title: "A title",
  content: "x".repeat(20),
  ...patch,
});

describe("validateFeedback", () => {
  it.each([
    ["title of 4", form({ title: "abcd" }), "标题长度需要在 5-100 字符之间"],
    ["title of 5 with spaces", form({ title: "  a  " }), null],
    ["title of 100", form({ title: "t".repeat(100) }), null],
    ["title of 101", form({ title: "t".repeat(101) }), "标题长度需要在 5-100 字符之间"],
    ["title counted in UTF-16 units", form({ title: "😀😀a" }), null],
    ["details of 19", form({ content: "c".repeat(19) }), "内容长度需要在 20-2000 字符之间"],
    ["details of 20", form({ content: "c".repeat(20) }), null],
    ["details of 2000", form({ content: "c".repeat(2000) }), null],
    ["details of 2001", form({ content: "c".repeat(2001) }), "内容长度需要在 20-2000 字符之间"],
    ["line breaks count", form({ content: "c\n".repeat(10) }), null],
    ["title checked first", form({ title: "", content: "" }), "标题长度需要在 5-100 字符之间"],
  ])("%s", (_name, value, expected) => {
    expect(validateFeedback(value)).toBe(expected);
  });
});

describe("buildFeedbackRequest", () => {
  it.each([
    ["no id, no e-mail", undefined, "", '{"feedbackType":"suggestion","title":"A title","content":"C"}'],
    [
      "numeric id and e-mail",
      7,
      "a@b.c",
      '{"feedbackType":"suggestion","title":"A title","content":"C","relatedProductId":7,"contactEmail":"a@b.c"}',
    ],
    [
      "string id kept as it came",
      "p-1",
      "",
      '{"feedbackType":"suggestion","title":"A title","content":"C","relatedProductId":"p-1"}',
    ],
    ["zero id dropped", 0, "", '{"feedbackType":"suggestion","title":"A title","content":"C"}'],
    ["empty id dropped", "", "", '{"feedbackType":"suggestion","title":"A title","content":"C"}'],
    ["null id dropped", null, "", '{"feedbackType":"suggestion","title":"A title","content":"C"}'],
  ])("%s", (_name, id, email, expected) => {
    expect(JSON.stringify(buildFeedbackRequest(form({ content: "C", contactEmail: email }), id))).toBe(expected);
  });

  it("sends title and details untrimmed", () => {
    const request = buildFeedbackRequest(form({ feedbackType: "bug", title: " t ", content: " c " }), undefined);
    expect(request).toEqual({ feedbackType: "bug", title: " t ", content: " c " });
  });
});

describe("findProductId", () => {
  it.each([
    ["first match", '[{"titleEn":"Other","id":1},{"titleEn":"Ribbonfall","id":2},{"titleEn":"Ribbonfall","id":3}]', 2],
    ["string id", '[{"titleEn":"Ribbonfall","id":"abc"}]', "abc"],
    ["no match", '[{"titleEn":"ribbonfall","id":1}]', undefined],
    ["empty list", "[]", undefined],
    ["odd entries skipped", '[null, 3, {"titleEn":"Ribbonfall","id":9}]', 9],
  ])("%s", (_name, body, expected) => {
    expect(findProductId(body)).toBe(expected);
  });

  it.each([
    ["not JSON", "<html>"],
    ["an object", '{"products":[]}'],
    ["null", "null"],
  ])("throws for %s", (_name, body) => {
    expect(() => findProductId(body)).toThrow();
  });
});

describe("refusalMessage", () => {
  it.each([
    ['{"error":"标题重复"}', "提交失败: 标题重复"],
    ["{}", "提交失败: 未知错误"],
    ['{"error":""}', "提交失败: 未知错误"],
    ["[]", "提交失败: 未知错误"],
    ["null", "提交失败: 未知错误"],
  ])("%s", (body, expected) => {
    expect(refusalMessage(body)).toBe(expected);
  });

  it("throws for a body that is not JSON", () => {
    expect(() => refusalMessage("Bad Gateway")).toThrow(SyntaxError);
  });
});

/** An answer of the fake, or the value its call is rejected with (native failures are usually text). */
type Answer = HttpResponse | { rejects: unknown };
const fails = (reason: unknown): Answer => ({ rejects: reason });

function fakeFetch(products: Answer, feedback: Answer) {
  const calls: Array<{ url: string; request: HttpRequest }> = [];
  const fetch = (url: string, request: HttpRequest): Promise<HttpResponse> => {
    calls.push({ url, request });
    const answer = url.endsWith("/api/products") ? products : feedback;
    return "rejects" in answer ? Promise.reject(answer.rejects) : Promise.resolve(answer);
  };
  return { fetch, calls };
}

const answer = (status: number, body: string): HttpResponse => ({ status, statusText: "", headers: {}, body });
const PRODUCTS = answer(200, '[{"titleEn":"Ribbonfall","id":12}]');

describe("submitFeedback", () => {
  it.each([
    ["accepted", PRODUCTS, answer(201, ""), true, "✅ 反馈提交成功，感谢您的宝贵意见！"],
    ["refused with an error", PRODUCTS, answer(400, '{"error":"bad title"}'), false, "提交失败: bad title"],
    ["refused without one", PRODUCTS, answer(500, "{}"), false, "提交失败: 未知错误"],
    ["refusal that is not JSON", PRODUCTS, answer(502, "<html>"), false, /^网络错误: .*JSON/],
    ["no connection", PRODUCTS, fails("error sending request"), false, "网络错误: error sending request"],
    ["refused by the allow-list", PRODUCTS, fails(new Error("url not allowed")), false, "网络错误: url not allowed"],
    ["status 299 counts as sent", PRODUCTS, answer(299, "not json"), true, "✅ 反馈提交成功，感谢您的宝贵意见！"],
    ["status 300 does not", PRODUCTS, answer(300, '{"error":"moved"}'), false, "提交失败: moved"],
  ])("%s", async (_name, products, feedback, sent, message) => {
    const { fetch } = fakeFetch(products, feedback);
    const outcome = await submitFeedback(form(), { fetch, vendorBaseUrl: "https://v.example", diagnostic: () => {} });
    expect(outcome.sent).toBe(sent);
    expect(outcome.message).toMatch(message);
  });

  it("sends nothing and says so without a vendor service address", async () => {
    const { fetch, calls } = fakeFetch(PRODUCTS, answer(201, ""));
    const outcome = await submitFeedback(form(), { fetch, vendorBaseUrl: null, diagnostic: () => {} });
    expect(outcome).toEqual({ sent: false, message: "提交失败: 未配置反馈服务地址" });
    expect(calls).toEqual([]);
  });

  it("looks up the product, then posts the request as JSON to the vendor service", async () => {
    const { fetch, calls } = fakeFetch(PRODUCTS, answer(200, ""));
    await submitFeedback(form({ contactEmail: "me@x.org" }), {
      fetch,
      vendorBaseUrl: "https://v.example",
      diagnostic: () => {},
    });
    expect(calls).toEqual([
      { url: "https://v.example/api/products", request: { method: "GET" } },
      {
        url: "https://v.example/api/feedback",
        request: {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: '{"feedbackType":"suggestion","title":"A title","content":"xxxxxxxxxxxxxxxxxxxx","relatedProductId":12,"contactEmail":"me@x.org"}',
        },
      },
    ]);
  });

  it.each([
    // lookup answer, product id sent, diagnostic written
    ["no connection", fails("connection refused"), undefined, true],
    ["a body that is not JSON", answer(500, "oops"), undefined, true],
    ["a JSON value that is not a list", answer(200, '{"a":1}'), undefined, true],
    ["no matching product", answer(200, '[{"titleEn":"Else","id":1}]'), undefined, false],
    ["an error status but a usable list", answer(503, '[{"titleEn":"Ribbonfall","id":4}]'), 4, false],
  ])("a product lookup with %s still posts the feedback", async (_name, products, id, diagnosed) => {
    const { fetch, calls } = fakeFetch(products, answer(200, ""));
    const diagnostic = vi.fn();
    const outcome = await submitFeedback(form(), { fetch, vendorBaseUrl: "https://v.example", diagnostic });
    expect(outcome.sent).toBe(true);
    expect(calls).toHaveLength(2);
    expect((JSON.parse(calls[1].request.body ?? "") as FeedbackRequest).relatedProductId).toBe(id);
    if (diagnosed) expect(diagnostic).toHaveBeenCalledWith("无法获取产品ID:", expect.anything());
    else expect(diagnostic).not.toHaveBeenCalled();
  });
});
