export * from '../../versions';
