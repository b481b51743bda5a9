/**
 * Runs `work` in a task after the next frame is painted: the frame's
 * animation callback runs before the paint, a task it posts runs after it.
 */
export function afterNextPaint(work: () => void): { cancel: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(work, 0);
  });
  return {
    cancel: () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    },
  };
}
