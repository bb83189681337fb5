import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge";
import { displayText } from "../lib/errors";
import { NO_SITE_TEXT, siteLink } from "../lib/site";
import { UNKNOWN_VERSION } from "../lib/update";
import { settings } from "../settings";
import "./About.css";

export function About() {
  const [version, setVersion] = useState("加载中...");

  useEffect(() => {
    invoke<unknown>("get_app_version").then(
      (answer) => setVersion(displayText(answer)),
      () => setVersion(settings.version ?? UNKNOWN_VERSION),
    );
  }, []);

  const site = settings.siteUrl === null ? null : siteLink(settings.siteUrl);
  return (
    <div class="about-container">
      <img class="app-icon" src="/icons/128x128.png" alt="Ribbonfall" />
      <h1>Ribbonfall</h1>
      <div class="about-content">
        <div class="version-info">
          <p>
            <strong>版本：</strong>
            <span class="version">{version}</span>
          </p>
        </div>
        <div class="divider" />
        <div class="developer-info">
          <p>
            <strong>开发者：</strong>Lumenwick
          </p>
          <p>
            <strong>官网：</strong>
            {site ? (
              <a href={site.href} target="_blank" rel="noopener noreferrer">
                {site.text}
              </a>
            ) : (
              <span class="missing-setting">{NO_SITE_TEXT}</span>
            )}
          </p>
        </div>
        <div class="divider" />
        <div class="description">
          <p>弹幕生成工具</p>
          <p class="sub-text">支持生成 OpenTimelineIO 格式弹幕文件</p>
        </div>
      </div>
    </div>
  );
}
