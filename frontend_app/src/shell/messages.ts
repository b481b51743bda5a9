export const PROJECT_PAGE = {
  header: 'Project Management',
  heading: 'Projects',
  lines: [
    'This is a placeholder for project management features.',
    'You can add tasks, timelines and team collaboration here.',
  ],
} as const;
