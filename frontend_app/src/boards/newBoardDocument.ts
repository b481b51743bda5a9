// The document of a new board vault: one text card carrying the board's title.
export interface NewBoardCard {
  id: string;
  type: 'card';
  x: number;
  y: number;
  title: string;
  body: string;
  color: string;
}

export interface NewBoardDocument {
  version: 'board';
  cards: NewBoardCard[];
  connections: never[];
}

export function newBoardDocument(title: string): NewBoardDocument {
  return {
    version: 'board',
    cards: [{ id: 'root-card', type: 'card', x: 0, y: -40, title, body: 'Start adding evidence…', color: 'default' }],
    connections: [],
  };
}
