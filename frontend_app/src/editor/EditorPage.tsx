export default function EditorPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Editor</h1>
    </main>
  );
}
