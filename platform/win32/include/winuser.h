// The user32 calls of the Win32 subset: modal dialogs, windows and their messages,
// string resources, help, message boxes and character case.
#pragma once

#include "windef.h"
#include "winerror.h"

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Message boxes and their results.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_SERVICE_NOTIFICATION 0x00200000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Window messages, notifications and window calls used by dialogs.
#define WM_DESTROY 0x0002u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_CLOSE 0x0010u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT 0x00C5u
#define BN_CLICKED 0u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define HWND_TOP ((HWND)0)
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_SHOWWINDOW 0x0040u
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_CONTENTS 0x0003u

// Window classes, windows and their message queues.
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_QUERYENDSESSION 0x0011u
#define WM_QUIT 0x0012u
#define WM_ENDSESSION 0x0016u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_USER 0x0400u
#define ENDSESSION_LOGOFF 0x80000000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define WS_OVERLAPPED 0x00000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPCHILDREN 0x02000000u
#define CW_USEDEFAULT ((int)0x80000000)

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// Stock objects of GetStockObject (values only: nothing here draws).
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define SYSTEM_FONT 13
#define COLOR_APPWORKSPACE 12

extern "C" {

// ---------------------------------------------------------------------------------------
// Dialogs, message boxes and help (user32). These go to the prompt hook (hvxprompt.h):
// scripted in tests, a console prompt in an interactive tool, Cancel everywhere else;
// they never wait for a person who is not there.
// ---------------------------------------------------------------------------------------

// Runs a modal dialog from a template of the module's hvxDialogs table: sends WM_INITDIALOG
// (lParam = initParam), then hands the dialog to the prompt hook and sends WM_COMMAND for the
// button it pressed, until the procedure calls EndDialog; then WM_DESTROY. Returns the
// EndDialog result; -1 when the module or the template is missing.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
HWND WINAPI GetDlgItem(HWND dialog, int id);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH and EM_LIMITTEXT on controls; WM_SETTEXT,
// WM_GETTEXT and WM_CLOSE on the dialog.
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// To a window: its procedure runs on the owner thread (at once on the calling thread, else
// inside the owner's GetMessageA or PeekMessageA while the sender waits). 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window, or its thread, is gone.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
HWND WINAPI SetFocus(HWND window);
BOOL WINAPI SetForegroundWindow(HWND window);
BOOL WINAPI BringWindowToTop(HWND window);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HWND WINAPI GetDesktopWindow(void);
int WINAPI GetSystemMetrics(int index);
BOOL WINAPI IsWindow(HWND window);
// The string with that id from the module's hvxStrings table, cut to size - 1 characters
// and NUL-terminated; 0 when there is none.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// Passed to the prompt hook's help step; TRUE.
BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
// Through the prompt hook. Nobody to answer: IDCANCEL when the box has Cancel, else IDNO
// for Yes/No, IDABORT for Abort/Retry/Ignore, IDOK for OK alone.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---------------------------------------------------------------------------------------
// Window classes and windows. Nothing is drawn: a window is its class, procedure, extra
// bytes, title and owner thread. A window belongs to the thread that created it; its
// messages run on that thread, inside GetMessageA or PeekMessageA. When that thread ends its
// windows go with it.
// ---------------------------------------------------------------------------------------

// Per process, by name without regard to case. 0 with ERROR_CLASS_ALREADY_EXISTS (1410)
// for a name already registered, ERROR_INVALID_PARAMETER without a name or procedure.
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST (1411) for an unknown class, ERROR_CLASS_HAS_WINDOWS
// (1412) while windows of the class exist.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Sends WM_NCCREATE and WM_CREATE (lParam: the CREATESTRUCTA) to the class procedure on the
// calling thread. Null with ERROR_CANNOT_FIND_WND_CLASS (1407) for an unknown class.
// A window without a parent is a top-level window and hears the end of the session.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// On the owner thread only (else ERROR_ACCESS_DENIED): WM_DESTROY, WM_NCDESTROY, and the
// window is gone.
BOOL WINAPI DestroyWindow(HWND window);
// WM_NCCREATE and WM_QUERYENDSESSION: TRUE; WM_CLOSE destroys the window; else 0.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Index 0 and up: 4 of the class's extra window bytes (little-endian), ERROR_INVALID_INDEX
// (1413) past them; GWL_STYLE, GWL_EXSTYLE, GWL_ID and GWL_USERDATA.
LONG WINAPI GetWindowLongA(HWND window, int index);
LONG WINAPI SetWindowLongA(HWND window, int index, LONG newLong);

// Waits for a message of the thread (sent messages from other threads and processes are
// delivered meanwhile); 0 for WM_QUIT, -1 for a bad window filter, else TRUE.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// As GetMessageA without waiting: FALSE when no message is there.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WINAPI TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for a thread message.
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Into the queue of the window's thread (a null window: the calling thread's queue).
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID (1444) for a thread without a message queue.
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT with the exit code, after the messages already posted.
VOID WINAPI PostQuitMessage(int exitCode);

// A stock object's handle (a value only); null for an index we do not know.
HGDIOBJ WINAPI GetStockObject(int index);

// Upper case: ASCII letters and the Latin-1 letters of the ANSI code page; a pointer whose
// high word is 0 carries one character in its low word.
LPSTR WINAPI CharUpperA(LPSTR string);

}  // extern "C"
