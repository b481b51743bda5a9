export default function SharedVaultPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Shared vault</h1>
    </main>
  );
}
