import { invoke } from "../bridge";
import { CURRENT_VERSION } from "../lib/update";

interface Props {
  version: string;
  url: string;
  onClose: () => void;
}

export function UpdateNotice({ version, url, onClose }: Props) {
  const download = async () => {
    if (url === "") return;
    try {
      await invoke("open_url", { url });
      onClose();
    } catch (error) {
      // The notice stays so that the user can try again or close it.
      console.warn("open_url failed:", error);
    }
  };

  return (
    <div
      class="update-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div class="update-dialog" role="dialog" aria-modal="true">
        <h2>🎉 发现新版本</h2>
        <p class="update-version">
          当前版本: <strong>{CURRENT_VERSION}</strong>
        </p>
        <p class="update-version">
          最新版本: <strong class="highlight">{version}</strong>
        </p>
        <p class="update-message">新版本已发布，建议更新以获取最新功能和体验。</p>
        <div class="update-actions">
          <button type="button" class="btn-secondary" onClick={onClose}>
            稍后更新
          </button>
          <button type="button" class="btn-primary" onClick={() => void download()}>
            立即下载
          </button>
        </div>
      </div>
    </div>
  );
}
