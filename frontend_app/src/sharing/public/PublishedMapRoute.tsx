import { useParams } from 'react-router-dom';
import { PublishedMapPage } from './PublishedMapPage';

export default function PublishedMapRoute({ embed = false }: { embed?: boolean }) {
  const { publishId = '' } = useParams();
  return <PublishedMapPage publishId={publishId} embed={embed} />;
}
