// desktop_client: a Windows application for the tools' tests. Prints "ready" once its windows are
// up and ends when its standard input ends.
//   desktop_client keep          a hidden window only: keeps Wine's desktop process up between
//                                the programs a test runs (it would start with each and hold its
//                                standard error for a second after it)
//   desktop_client window KIND   a window of one kind beside a tiny window in front (kinds below)
//   desktop_client drags         a drag source in front, one on a thread whose window never comes
//                                to the front, and a drop target; then runs the mouse commands read
//                                one a line (see runCommand), answering each with "done N" (the
//                                drops so far)

// windows.h first: the headers after it need its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>
#include <ole2.h>
// clang-format on

#include <cstring>
#include <string>
#include <string_view>

#include "ole_drag.h"
#include "synthetic_mouse.h"

namespace {

using desktop_client::Button;

constexpr wchar_t kWindowClass[] = L"desktop_client.window";
constexpr wchar_t kShellClass[] = L"Progman";  // the class of the shell's desktop window
constexpr UINT kShowMenu = WM_APP + 1;
constexpr UINT kSayReady = WM_APP + 2;

HWND anchor = nullptr;
HWND source = nullptr, backSource = nullptr, target = nullptr;
HMENU menu = nullptr;
bool swapped = false;

void say(std::string line) {
  line += '\n';
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

void end() {
  if (swapped) SwapMouseButton(FALSE);
  TerminateProcess(GetCurrentProcess(), 0);  // at once: nothing of the process needs tearing down
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (desktop_client::handleDragSourceMessage(window, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_GETMINMAXINFO:
      // Any size, so a framed window can be narrower than the system's minimum for a caption.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {1, 1};
      return 0;
    case WM_MOUSEACTIVATE:
      if (window == backSource) return MA_NOACTIVATE;
      break;
    case kShowMenu:
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 200, 200, 0, window, nullptr);
      return 0;
    case WM_ENTERIDLE:
      if (wParam == MSGF_MENU) {
        static bool told = false;
        if (!told) say("ready");
        told = true;
      }
      return 0;
    case kSayReady:
      say("ready");
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass(const wchar_t* name) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = name;
  RegisterClassW(&windowClass);
}

HWND makeWindow(DWORD exStyle, const wchar_t* className, DWORD style, RECT at,
                HWND owner = nullptr) {
  return CreateWindowExW(exStyle, className, L"desktop_client", style, at.left, at.top,
                         at.right - at.left, at.bottom - at.top, owner, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void serveMessages() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Ends the process when standard input ends.
DWORD WINAPI waitForEndOfInput(LPVOID /*unused*/) {
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
  }
  end();
  return 0;
}

constexpr RECT kPlace{200, 200, 600, 500};  // 400 x 300

// One window of the kind named, shown without taking the front from the anchor; false for a kind
// not known.
bool showKind(std::wstring_view kind) {
  DWORD normal = WS_OVERLAPPEDWINDOW;
  HWND window = nullptr;
  int show = SW_SHOWNOACTIVATE;
  if (kind == L"normal") {
    window = makeWindow(0, kWindowClass, normal, kPlace);
  } else if (kind == L"popup") {
    window = makeWindow(0, kWindowClass, WS_POPUP | WS_BORDER, kPlace);
  } else if (kind == L"dialog") {
    // Owned by a window never shown, so the dialog alone can make the process count.
    HWND owner = makeWindow(0, kWindowClass, normal, kPlace);
    window = makeWindow(WS_EX_DLGMODALFRAME, kWindowClass, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        kPlace, owner);
  } else if (kind == L"small") {
    window = makeWindow(0, kWindowClass, WS_POPUP | WS_BORDER, {200, 200, 240, 240});
  } else if (kind == L"thin") {
    // 72 wide with its invisible resize borders: 58 or less as the compositor draws it.
    window = makeWindow(0, kWindowClass, normal, {200, 200, 272, 500});
  } else if (kind == L"tool") {
    window = makeWindow(WS_EX_TOOLWINDOW, kWindowClass, normal, kPlace);
  } else if (kind == L"topmost") {
    window = makeWindow(WS_EX_TOPMOST, kWindowClass, normal, kPlace);
  } else if (kind == L"noactivate") {
    window = makeWindow(WS_EX_NOACTIVATE, kWindowClass, normal, kPlace);
  } else if (kind == L"alpha0" || kind == L"alpha128") {
    window = makeWindow(WS_EX_LAYERED, kWindowClass, normal, kPlace);
    SetLayeredWindowAttributes(window, 0, kind == L"alpha0" ? 0 : 128, LWA_ALPHA);
  } else if (kind == L"minimized") {
    window = makeWindow(0, kWindowClass, normal, kPlace);
    show = SW_SHOWMINNOACTIVE;
  } else if (kind == L"hidden") {
    window = makeWindow(0, kWindowClass, normal, kPlace);
    show = SW_HIDE;
  } else if (kind == L"cloaked") {
    window = makeWindow(0, kWindowClass, normal, kPlace);
    BOOL cloak = TRUE;
    DwmSetWindowAttribute(window, DWMWA_CLOAK, &cloak, sizeof cloak);
  } else if (kind == L"tooltip") {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    window = makeWindow(WS_EX_TOPMOST, TOOLTIPS_CLASSW, WS_POPUP | TTS_ALWAYSTIP, kPlace);
    SetWindowPos(window, HWND_TOPMOST, kPlace.left, kPlace.top, 400, 300,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (kind == L"menu") {
    // Wide and long enough to pass the size rule: only its kind keeps it out.
    menu = CreatePopupMenu();
    for (UINT item = 1; item <= 12; ++item)
      AppendMenuW(menu, MF_STRING, item, L"a menu item wide enough to pass the size rule");
    PostMessageW(anchor, kShowMenu, 0, 0);
    return true;
  } else if (kind == L"none") {
    // The anchor alone.
  } else {
    return false;
  }
  if (window) ShowWindow(window, show);
  PostMessageW(anchor, kSayReady, 0, 0);
  return true;
}

int runWindowKind(std::wstring_view kind) {
  registerClass(kWindowClass);
  registerClass(kShellClass);
  if (kind == L"shell") {
    // A window of the shell's desktop class in front: no application is.
    anchor = makeWindow(0, kShellClass, WS_OVERLAPPEDWINDOW, kPlace);
    ShowWindow(anchor, SW_SHOW);
    SetForegroundWindow(anchor);
    PostMessageW(anchor, kSayReady, 0, 0);
  } else {
    // Too small to count: what is in front of the process, while the window of the kind is tried.
    anchor = makeWindow(0, kWindowClass, WS_POPUP, {0, 0, 20, 20});
    ShowWindow(anchor, SW_SHOW);
    SetForegroundWindow(anchor);
    if (!showKind(kind)) return 2;
  }
  CloseHandle(CreateThread(nullptr, 0, waitForEndOfInput, nullptr, 0, nullptr));
  serveMessages();
  return 0;
}

POINT centreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

constexpr int kDragMs = 800;

// Each command plays the mouse, then waits long enough for the tools to see the result.
//   drag      the left button from the source in front to the target
//   dragback  the same from the source whose window never comes to the front
//   rdrag     the same as drag with the right button (the primary one once swapped)
//   quickdrag the same as drag, but moved onto the target at once after the press: the drag loop
//             runs before the sentry's first tick of the press
//   click     a press and release on the source in front, without moving
//   hold      a drag to the target that stays pressed; answered "held"
//   release   ends it (either button)
//   swap, unswap   the buttons' swap setting
bool runCommand(std::string_view command) {
  if (command == "drag" || command == "dragback" || command == "rdrag") {
    Button button = command == "rdrag" ? Button::right : Button::left;
    desktop_client::pressAndMove(button, centreOf(command == "dragback" ? backSource : source),
                                 centreOf(target), kDragMs);
    Sleep(300);
    desktop_client::release(button);
  } else if (command == "quickdrag") {
    desktop_client::moveTo(centreOf(source));
    Sleep(100);
    desktop_client::press(Button::left);
    desktop_client::moveTo(centreOf(target));
    Sleep(600);
    desktop_client::release(Button::left);
  } else if (command == "click") {
    desktop_client::moveTo(centreOf(source));
    Sleep(100);
    desktop_client::press(Button::left);
    Sleep(150);
    desktop_client::release(Button::left);
  } else if (command == "hold") {
    desktop_client::pressAndMove(Button::left, centreOf(source), centreOf(target), kDragMs);
    say("held");
    return true;
  } else if (command == "release") {
    desktop_client::release(Button::left);
    desktop_client::release(Button::right);
  } else if (command == "swap" || command == "unswap") {
    swapped = command == "swap";
    SwapMouseButton(swapped);
  } else {
    return false;
  }
  Sleep(400);
  say("done " + std::to_string(desktop_client::dropCount()));
  return true;
}

DWORD WINAPI readCommands(LPVOID /*unused*/) {
  std::string pending;
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
    pending.append(buffer, count);
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!runCommand(line)) say("unknown " + line);
    }
  }
  end();
  return 0;
}

// The source of the window that never comes to the front: a thread of its own, as the foreground
// thread's capture must not show its drags.
DWORD WINAPI runBackSource(LPVOID ready) {
  OleInitialize(nullptr);
  backSource = makeWindow(WS_EX_NOACTIVATE, kWindowClass, WS_OVERLAPPEDWINDOW, {60, 460, 360, 760});
  desktop_client::makeDragSource(backSource);
  ShowWindow(backSource, SW_SHOWNOACTIVATE);
  SetEvent(static_cast<HANDLE>(ready));
  serveMessages();
  return 0;
}

int runDrags() {
  OleInitialize(nullptr);
  registerClass(kWindowClass);
  source = makeWindow(0, kWindowClass, WS_OVERLAPPEDWINDOW, {60, 60, 360, 360});
  target = makeWindow(0, kWindowClass, WS_OVERLAPPEDWINDOW, {700, 60, 1000, 360});
  desktop_client::makeDragSource(source);
  if (!desktop_client::makeDropTarget(target)) return 3;
  ShowWindow(target, SW_SHOW);
  ShowWindow(source, SW_SHOW);
  SetForegroundWindow(source);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 0, runBackSource, ready, 0, nullptr));
  WaitForSingleObject(ready, 10'000);
  PostMessageW(source, kSayReady, 0, 0);
  CloseHandle(CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr));
  serveMessages();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"window" && argc > 2) return runWindowKind(argv[2]);
  if (mode == L"drags") return runDrags();
  if (mode == L"keep") {
    registerClass(kWindowClass);
    anchor = makeWindow(0, kWindowClass, WS_POPUP, {0, 0, 20, 20});
    PostMessageW(anchor, kSayReady, 0, 0);
    CloseHandle(CreateThread(nullptr, 0, waitForEndOfInput, nullptr, 0, nullptr));
    serveMessages();
    return 0;
  }
  return 2;
}
