// Public face of the phone layout: its bars, the property sheet, the edit sheet and their state.
export { PhoneTopBar, type PhoneTopBarProps } from './PhoneTopBar';
export { PhoneBottomBar, type PhoneBottomBarProps } from './PhoneBottomBar';
export { NodePropertiesSheet, type NodePropertiesSheetProps } from './NodePropertiesSheet';
export { EditSheet, type EditSheetProps } from './EditSheet';
export { PhoneBottom, type PhoneBottomProps } from './PhoneBottom';
export { usePhoneSheets, type PhoneSheets } from './usePhoneSheets';
export { colourSelection, progressSelection } from './selectionEdits';
export { PHONE_LOCAL_TEXT, sheetTitle } from './messages';
