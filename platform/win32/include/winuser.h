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

// Upper case: ASCII letters and the Latin-1 letters of the ANSI code page; a pointer whose
// high word is 0 carries one character in its low word.
LPSTR WINAPI CharUpperA(LPSTR string);

}  // extern "C"
