#pragma once

#include <string_view>
#include <vector>

// Dialog templates, menu 129 and the string table as plain data: what the window layer builds its
// dialogs from. Positions and sizes are dialog units.
namespace korvane::res {

enum class ControlKind { ListView, ComboBox, Static, PushButton, DefPushButton, CheckBox, Edit,
                         IpAddress, GroupBox, Bitmap, Icon };

// The style bits the window layer acts on (our own numbering).
enum ControlStyle : unsigned { TabStop = 1, Visible = 2, Disabled = 4, Group = 8, AlignRight = 16,
                               Sunken = 32, Number = 64, Password = 128, AutoHScroll = 256, NoPrefix = 512 };

// For Bitmap and Icon controls `text` is the number of the image resource they show ("136", "128").
struct ControlTemplate { int id; ControlKind kind; int x, y, w, h; unsigned styles; std::string_view text; };

struct DialogTemplate { int id; std::string_view caption; int width, height; std::string_view fontName;
                        int pointSize; bool minimizeBox; std::vector<ControlTemplate> controls; };

inline constexpr int kIdcStatic = -1;  // controls without an id of their own

inline constexpr int kDlgAbout = 100;
inline constexpr int kDlgMain = 102;
inline constexpr int kDlgBasicInfo = 130;
inline constexpr int kDlgNetCfg = 131;
// Our addition: basic information of an ONVIF camera, five labelled fields.
inline constexpr int kDlgOnvifInfo = 132;
// Our additions: the clock of the selected cameras (this computer's, or an NTP server), and a
// user's password on them.
inline constexpr int kDlgSetClock = 135;
inline constexpr int kDlgChangePassword = 137;
// Our addition: the login that IP match and the device-service calls use, with the camera that
// asked for it and where it is kept.
inline constexpr int kDlgCredentials = 133;
// Our addition: addresses for several selected cameras from a start address upwards.
inline constexpr int kDlgBatchAddresses = 134;
inline constexpr int kIconMain = 128;
inline constexpr int kMenuContext = 129;
inline constexpr int kBitmapLogo = 136;
inline constexpr int kStringAbout = 101;
inline constexpr int kStringSocketsFailed = 103;

// Commands of menu 129.
inline constexpr int kCmdBasicInfo = 32776;
inline constexpr int kCmdNetworkSettings = 32777;
inline constexpr int kCmdRefresh = 32778;
inline constexpr int kCmdClearArpCache = 32779;
inline constexpr int kCmdAbout = 32780;

// Controls in creation order, which is also the tab order. Throws std::out_of_range for an
// unknown id.
const DialogTemplate& Dialog(int id);

struct MenuEntry { int command; std::string_view text; };
const std::vector<MenuEntry>& ContextMenu129();  // the five entries with their resource texts

std::string_view String(int id);  // 101, 103; empty for any other id

// Qt resource path of an image resource (":/res/icon128.png" for 128, ":/res/bitmap136.png" for
// 136); empty for any other id.
std::string_view ImagePath(int id);

}  // namespace korvane::res
