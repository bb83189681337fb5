import { displayText } from "./errors";

export type FeedbackType = "suggestion" | "bug" | "feature" | "other";

export const FEEDBACK_TYPES: ReadonlyArray<{ value: FeedbackType; label: string }> = [
  { value: "suggestion", label: "建议" },
  { value: "bug", label: "缺陷" },
  { value: "feature", label: "功能请求" },
  { value: "other", label: "其他" },
];

export interface FeedbackForm {
  feedbackType: FeedbackType;
  title: string;
  content: string;
  contactEmail: string;
}

export function initialFeedback(): FeedbackForm {
  return { feedbackType: "suggestion", title: "", content: "", contactEmail: "" };
}

export const TITLE_MIN = 5;
export const TITLE_MAX = 100;
export const CONTENT_MIN = 20;
export const CONTENT_MAX = 2000;

export const TITLE_LENGTH_MESSAGE = "标题长度需要在 5-100 字符之间";
export const CONTENT_LENGTH_MESSAGE = "内容长度需要在 20-2000 字符之间";
export const SENT_MESSAGE = "✅ 反馈提交成功，感谢您的宝贵意见！";
export const REFUSED_PREFIX = "提交失败: ";
export const UNKNOWN_ERROR = "未知错误";
export const NETWORK_ERROR_PREFIX = "网络错误: ";
export const NO_SERVICE_MESSAGE = "提交失败: 未配置反馈服务地址";
export const PRODUCT_ID_DIAGNOSTIC = "无法获取产品ID:";

/** Length checks in UTF-16 code units of the untrimmed text; the message to show, or null. */
export function validateFeedback(form: FeedbackForm): string | null {
  if (form.title.length < TITLE_MIN || form.title.length > TITLE_MAX) return TITLE_LENGTH_MESSAGE;
  if (form.content.length < CONTENT_MIN || form.content.length > CONTENT_MAX) return CONTENT_LENGTH_MESSAGE;
  return null;
}

/** What the page sends; the native side adds the product id it looks up. */
export interface FeedbackRequest {
  feedbackType: FeedbackType;
  title: string;
  content: string;
  contactEmail?: string;
}

/** The form as sent, untrimmed; the e-mail address only when there is one. */
export function buildFeedbackRequest(form: FeedbackForm): FeedbackRequest {
  const request: FeedbackRequest = {
    feedbackType: form.feedbackType,
    title: form.title,
    content: form.content,
  };
  if (form.contactEmail !== "") request.contactEmail = form.contactEmail;
  return request;
}

/** The message for a refused submission, from the answer body (throws when it is not JSON). */
export function refusalMessage(body: string): string {
  const answer: unknown = JSON.parse(body);
  const error = answer !== null && typeof answer === "object" ? (answer as { error?: unknown }).error : undefined;
  if (error === undefined || error === null || error === "") return REFUSED_PREFIX + UNKNOWN_ERROR;
  return REFUSED_PREFIX + (typeof error === "string" ? error : JSON.stringify(error));
}

/** The vendor service's answer to the feedback, as the native `send_feedback` hands it back. */
export interface FeedbackAnswer {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
  /** Why the product id could not be looked up; the feedback went without it. */
  productLookupError?: string;
}

export interface SubmitDeps {
  send: (request: FeedbackRequest) => Promise<FeedbackAnswer>;
  /** Null when the page was opened outside the program: nothing is sent. */
  vendorBaseUrl: string | null;
  /** Where the product lookup's diagnostic goes (the console in the page). */
  diagnostic: (message: string, error: unknown) => void;
}

export interface SubmitOutcome {
  /** The form goes back to its initial values. */
  sent: boolean;
  message: string;
}

/** Sends the feedback and says what the result line shows. */
export async function submitFeedback(form: FeedbackForm, deps: SubmitDeps): Promise<SubmitOutcome> {
  if (deps.vendorBaseUrl === null) return { sent: false, message: NO_SERVICE_MESSAGE };
  try {
    const answer = await deps.send(buildFeedbackRequest(form));
    if (answer.productLookupError !== undefined) deps.diagnostic(PRODUCT_ID_DIAGNOSTIC, answer.productLookupError);
    if (answer.status >= 200 && answer.status <= 299) return { sent: true, message: SENT_MESSAGE };
    return { sent: false, message: refusalMessage(answer.body) };
  } catch (error) {
    return { sent: false, message: NETWORK_ERROR_PREFIX + displayText(error) };
  }
}
