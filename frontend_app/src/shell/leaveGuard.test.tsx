import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, Outlet, RouterProvider, useLocation } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { LeaveBlocker, useLeaveConfirm } from './leaveGuard';

function Page({ asked }: { asked: string[] }) {
  const leave = useLeaveConfirm(true);
  const location = useLocation();
  if (leave.asking && asked.at(-1) !== 'open') asked.push('open');
  if (!leave.asking && asked.at(-1) === 'open') asked.push('closed');
  return (
    <div>
      <span data-testid="where">{location.pathname}</span>
      <button onClick={() => leave.leaveTo('/vaults')}>Back</button>
      {leave.asking && <button onClick={leave.confirm}>Leave</button>}
      <LeaveBlocker active onBlocked={leave.onBlocked} />
    </div>
  );
}

describe('leaving with unsaved work', () => {
  it('asks once under a data router, then goes', async () => {
    const asked: string[] = [];
    const router = createMemoryRouter(
      [
        {
          element: <Outlet />,
          children: [
            { path: '/vaults/:id', element: <Page asked={asked} /> },
            { path: '/vaults', element: <span data-testid="where">/vaults</span> },
          ],
        },
      ],
      { initialEntries: ['/vaults/v1'] },
    );
    render(<RouterProvider router={router} />);
    await act(async () => fireEvent.click(screen.getByText('Back')));
    expect(screen.getByText('Leave')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText('Leave')));
    expect(screen.getByTestId('where').textContent).toBe('/vaults');
    expect(asked).toEqual(['open', 'closed']);
  });
});
