export default function BoardPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Board</h1>
    </main>
  );
}
