import { useState } from "preact/hooks";
import { sendFeedback } from "../bridge";
import {
  CONTENT_MAX,
  FEEDBACK_TYPES,
  type FeedbackForm,
  type FeedbackType,
  initialFeedback,
  submitFeedback,
  TITLE_MAX,
  validateFeedback,
} from "../lib/feedback";
import { settings } from "../settings";
import "./Feedback.css";
import { ResultLine } from "./ResultLine";

/** Sends the form once the web view's own checks (required fields, e-mail form) pass; clears it when sent. */
function useSubmission(form: FeedbackForm, reset: () => void) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState("");
  const onSubmit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    const invalid = validateFeedback(form);
    if (invalid !== null) {
      setResult(invalid);
      return;
    }
    setBusy(true);
    setResult("");
    try {
      const outcome = await submitFeedback(form, {
        send: sendFeedback,
        vendorBaseUrl: settings.vendorBaseUrl,
        diagnostic: (message, error) => console.error(message, error),
      });
      setResult(outcome.message);
      if (outcome.sent) reset();
    } finally {
      setBusy(false);
    }
  };
  return { busy, result, onSubmit };
}

/** The form's fields: type, title, content and an optional address. */
function FeedbackFields({ form, edit }: { form: FeedbackForm; edit: (patch: Partial<FeedbackForm>) => void }) {
  return (
    <>
      <div class="form-group">
        <label>
          <span class="label-text">反馈类型:</span>
          <select
            name="feedbackType"
            value={form.feedbackType}
            onChange={(event) => edit({ feedbackType: event.currentTarget.value as FeedbackType })}
          >
            {FEEDBACK_TYPES.map((type) => (
              <option value={type.value}>{type.label}</option>
            ))}
          </select>
        </label>
      </div>

      <div class="form-group">
        <label>
          <span class="label-text">
            标题: <span class="required">*</span>
          </span>
          <input
            type="text"
            name="title"
            placeholder="简要描述您的反馈 (5-100字符)"
            maxLength={TITLE_MAX}
            required
            value={form.title}
            onInput={(event) => edit({ title: event.currentTarget.value })}
          />
        </label>
        <span class="char-count">
          {form.title.length}/{TITLE_MAX}
        </span>
      </div>

      <div class="form-group">
        <label>
          <span class="label-text">
            详细内容: <span class="required">*</span>
          </span>
          <textarea
            name="content"
            rows={8}
            placeholder="请详细描述您的反馈内容 (至少20字符)"
            maxLength={CONTENT_MAX}
            required
            value={form.content}
            onInput={(event) => edit({ content: event.currentTarget.value })}
          />
        </label>
        <span class="char-count">
          {form.content.length}/{CONTENT_MAX}
        </span>
      </div>

      <div class="form-group">
        <label>
          <span class="label-text">联系邮箱 (可选):</span>
          <input
            type="email"
            name="contactEmail"
            placeholder="如需回复，请留下邮箱"
            value={form.contactEmail}
            onInput={(event) => edit({ contactEmail: event.currentTarget.value })}
          />
        </label>
      </div>
    </>
  );
}

export function Feedback() {
  const [form, setForm] = useState<FeedbackForm>(initialFeedback);
  const edit = (patch: Partial<FeedbackForm>) => setForm((current) => ({ ...current, ...patch }));
  const { busy, result, onSubmit } = useSubmission(form, () => setForm(initialFeedback()));

  return (
    <div class="feedback-container">
      <h1>💬 反馈意见</h1>
      <p class="subtitle">欢迎提出您的宝贵意见和建议</p>

      <form class="feedback-form" onSubmit={(event) => void onSubmit(event)}>
        <FeedbackFields form={form} edit={edit} />

        <button type="submit" class="submit-btn btn-primary" disabled={busy}>
          {busy ? "提交中..." : "📮 提交反馈"}
        </button>

        <ResultLine message={result} />
      </form>
    </div>
  );
}
