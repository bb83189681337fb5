import { describe, expect, it, vi } from "vitest";
import {
  buildFeedbackRequest,
  type FeedbackAnswer,
  type FeedbackForm,
  type FeedbackRequest,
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

// The product id and the members' order on the wire are the native side's (send_feedback).
describe("buildFeedbackRequest", () => {
  it.each([
    ["no e-mail", "", { feedbackType: "suggestion", title: "A title", content: "C" }],
    ["an e-mail", "a@b.c", { feedbackType: "suggestion", title: "A title", content: "C", contactEmail: "a@b.c" }],
  ])("%s", (_name, email, expected) => {
    expect(buildFeedbackRequest(form({ content: "C", contactEmail: email }))).toEqual(expected);
  });

  it("sends title and details untrimmed", () => {
    const request = buildFeedbackRequest(form({ feedbackType: "bug", title: " t ", content: " c " }));
    expect(request).toEqual({ feedbackType: "bug", title: " t ", content: " c " });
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
type Answer = FeedbackAnswer | { rejects: unknown };
const fails = (reason: unknown): Answer => ({ rejects: reason });

function fakeSend(feedback: Answer) {
  const calls: FeedbackRequest[] = [];
  const send = (request: FeedbackRequest): Promise<FeedbackAnswer> => {
    calls.push(request);
    return "rejects" in feedback ? Promise.reject(feedback.rejects) : Promise.resolve(feedback);
  };
  return { send, calls };
}

const answer = (status: number, body: string): FeedbackAnswer => ({ status, statusText: "", headers: {}, body });
const VENDOR = "https://v.example";

describe("submitFeedback", () => {
  it.each([
    ["accepted", answer(201, ""), true, "✅ 反馈提交成功，感谢您的宝贵意见！"],
    ["refused with an error", answer(400, '{"error":"bad title"}'), false, "提交失败: bad title"],
    ["refused without one", answer(500, "{}"), false, "提交失败: 未知错误"],
    ["refusal that is not JSON", answer(502, "<html>"), false, /^网络错误: .*JSON/],
    ["no connection", fails("error sending request"), false, "网络错误: error sending request"],
    ["refused by the allow-list", fails(new Error("url not allowed")), false, "网络错误: url not allowed"],
    ["status 299 counts as sent", answer(299, "not json"), true, "✅ 反馈提交成功，感谢您的宝贵意见！"],
    ["status 300 does not", answer(300, '{"error":"moved"}'), false, "提交失败: moved"],
  ])("%s", async (_name, feedback, sent, message) => {
    const { send } = fakeSend(feedback);
    const outcome = await submitFeedback(form(), { send, vendorBaseUrl: VENDOR, diagnostic: () => {} });
    expect(outcome.sent).toBe(sent);
    expect(outcome.message).toMatch(message);
  });

  it("sends nothing and says so without a vendor service address", async () => {
    const { send, calls } = fakeSend(answer(201, ""));
    const outcome = await submitFeedback(form(), { send, vendorBaseUrl: null, diagnostic: () => {} });
    expect(outcome).toEqual({ sent: false, message: "提交失败: 未配置反馈服务地址" });
    expect(calls).toEqual([]);
  });

  it("sends the form once, as it was typed", async () => {
    const { send, calls } = fakeSend(answer(200, ""));
    await submitFeedback(form({ contactEmail: "me@x.org" }), { send, vendorBaseUrl: VENDOR, diagnostic: () => {} });
    expect(calls).toEqual([
      { feedbackType: "suggestion", title: "A title", content: "xxxxxxxxxxxxxxxxxxxx", contactEmail: "me@x.org" },
    ]);
  });

  it.each([
    ["a failed product lookup is written to the diagnostic", "connection refused", true],
    ["a product found or missing writes nothing", undefined, false],
  ])("%s and the feedback still counts as sent", async (_name, lookupError, diagnosed) => {
    const { send } = fakeSend({ ...answer(200, ""), productLookupError: lookupError });
    const diagnostic = vi.fn();
    const outcome = await submitFeedback(form(), { send, vendorBaseUrl: VENDOR, diagnostic });
    expect(outcome.sent).toBe(true);
    if (diagnosed) expect(diagnostic).toHaveBeenCalledWith("无法获取产品ID:", lookupError);
    else expect(diagnostic).not.toHaveBeenCalled();
  });
});
