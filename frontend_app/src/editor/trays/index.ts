// Public face of the colour and icon trays and pickers.
import './trays.css';

export { nodeColours, trayColours, colourFamilies, type ColourFamily } from './colours';
export { NodeIcon, type NodeIconProps } from './NodeIcon';
export { ColourTray, type ColourTrayProps, type TrayOrientation } from './ColourTray';
export { IconTray, type IconTrayProps } from './IconTray';
export { ColourPicker, type ColourPickerProps } from './ColourPicker';
export { IconPicker, type IconPickerProps } from './IconPicker';
export { TrayFrame, type TrayFrameProps } from './TrayFrame';
export { iconLabel, pickerIcons, trayIcons, traysAt } from './iconLists';
export { TRAY_TEXT, PICKER_TEXT, PICKER_TOAST } from './messages';
export { useTrayPickers, type TrayPickers, type TrayPickersDeps } from './useTrayPickers';
