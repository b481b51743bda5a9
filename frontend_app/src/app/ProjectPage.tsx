import { PROJECT_PAGE } from '../shell';

export default function ProjectPage() {
  return (
    <div className="cbn-project-page">
      <header className="cbn-project-page__header">
        <h1>{PROJECT_PAGE.header}</h1>
      </header>
      <main className="cbn-project-page__body">
        <section className="cbn-card">
          <h2>{PROJECT_PAGE.heading}</h2>
          {PROJECT_PAGE.lines.map((line) => (
            <p key={line} className="text-secondary">
              {line}
            </p>
          ))}
        </section>
      </main>
    </div>
  );
}
