export default function VaultsPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Vaults</h1>
    </main>
  );
}
