export * from '../../vaultRoads/versionLabel';
