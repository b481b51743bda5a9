export default function ChangePasswordPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Change password</h1>
    </main>
  );
}
