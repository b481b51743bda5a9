export default function PublishedMapRoute({ embed = false }: { embed?: boolean }) {
  return (
    <main className="cbn-placeholder-page" data-embed={embed ? 'true' : 'false'}>
      <h1>Published map</h1>
    </main>
  );
}
