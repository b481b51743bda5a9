export default function FederatedEnrolPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Finish sign-in</h1>
    </main>
  );
}
