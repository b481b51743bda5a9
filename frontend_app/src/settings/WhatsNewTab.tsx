import { APP_VERSION } from '../account/auth';
import { KIND_BADGES, RELEASE_NOTES } from './releaseNotes';
import { releaseDateText } from './settingsRules';

export function WhatsNewTab() {
  return (
    <div className="cbn-settings-tab">
      <div className="cbn-settings-section__head">
        <h3 className="cbn-settings-whatsnew">What&apos;s new</h3>
        <span className="cbn-pill">{`v${APP_VERSION}`}</span>
      </div>
      {RELEASE_NOTES.map((release) => (
        <article key={release.version} className="cbn-settings-box">
          <div className="cbn-settings-box__head">
            <h4>{`Version ${release.version}`}</h4>
            <span className="cbn-settings-muted cbn-pill--end">{releaseDateText(release.date)}</span>
          </div>
          <p>{release.highlights}</p>
          <ul className="cbn-release-items">
            {release.items.map((item) => {
              const badge = KIND_BADGES[item.kind];
              return (
                <li key={item.title}>
                  <span className="cbn-kind-badge" style={{ color: badge.colour, background: badge.background }}>
                    {badge.text}
                  </span>
                  <span>
                    {item.title}
                    {item.desc ? <span className="cbn-settings-muted"> {item.desc}</span> : null}
                  </span>
                </li>
              );
            })}
          </ul>
        </article>
      ))}
    </div>
  );
}
