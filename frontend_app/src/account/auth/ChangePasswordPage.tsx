import { Navigate, useNavigate } from 'react-router-dom';
import { useAuthStore } from '../../shell';
import { PasswordRotationForm } from './rotation/PasswordRotationForm';
import './auth.css';

export default function ChangePasswordPage() {
  const navigate = useNavigate();
  const hasKeys = useAuthStore((s) => s.sessionKeys !== null);
  // Without the session's keys the form cannot re-wrap anything; the lobby unlocks first.
  if (!hasKeys) return <Navigate to="/vaults" replace />;
  return (
    <div className="cbn-auth-page">
      <main className="cbn-auth-column">
        <div className="cbn-rotation-page__head">
          <button type="button" className="cbn-auth-linkbutton" onClick={() => navigate('/vaults')}>
            ← Back
          </button>
          <h1 className="cbn-auth-heading">Change Password</h1>
        </div>
        <section className="cbn-auth-card">
          <PasswordRotationForm />
        </section>
      </main>
    </div>
  );
}
