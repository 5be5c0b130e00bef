// The prompt hook: scripted answers, the console prompt of interactive tools, the default
// answer (Cancel) everywhere else, and the log of what was shown.
#include "prompt.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "windows.h"

namespace hvx::win32 {

PromptControl* PromptDialog::control(int id) {
  for (auto& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const PromptControl* PromptDialog::control(int id) const {
  for (const auto& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

bool PromptDialog::type(int id, const std::string& text) {
  PromptControl* c = control(id);
  if (!c || !c->visible || !c->enabled || (c->kind != PromptControl::Edit && c->kind != PromptControl::Password)) {
    return false;
  }
  c->text = c->limit > 0 && text.size() > c->limit ? text.substr(0, c->limit) : text;
  return true;
}

namespace {

std::recursive_mutex hookLock;
PromptHook& hook() {
  static auto* h = new PromptHook;
  return *h;
}
bool interactive = false;
std::mutex logLock;
std::vector<PromptRecord>& records() {
  static auto* r = new std::vector<PromptRecord>;
  return *r;
}

bool consoleAvailable() { return interactive && isatty(STDIN_FILENO); }

std::string readLine(bool hidden) {
  termios saved{};
  bool restore = false;
  if (hidden && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (restore) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cout << "\n";
  }
  if (!ok) throw std::ios_base::failure("end of input");
  return line;
}

int consoleDialog(PromptDialog& d) {
  try {
    std::cout << "\n== " << d.caption << " ==\n";
    std::string label;
    for (auto& c : d.controls) {
      if (!c.visible) continue;
      if (c.kind == PromptControl::Static) {
        if (!label.empty()) std::cout << label << "\n";
        label = c.text;
        continue;
      }
      if (c.kind == PromptControl::Edit || c.kind == PromptControl::Password) {
        if (!c.enabled) continue;
        std::cout << (label.empty() ? "Field " + std::to_string(c.id) : label);
        if (c.kind == PromptControl::Edit && !c.text.empty()) std::cout << " [" << c.text << "]";
        std::cout << ": " << std::flush;
        label.clear();
        std::string typed = readLine(c.kind == PromptControl::Password);
        if (!typed.empty() || c.kind == PromptControl::Password) d.type(c.id, typed);
      }
    }
    if (!label.empty()) std::cout << label << "\n";
    std::vector<const PromptControl*> buttons;
    for (const auto& c : d.controls) {
      if (c.visible && c.enabled && c.kind == PromptControl::Button) buttons.push_back(&c);
    }
    if (buttons.empty()) return IDCANCEL;
    for (;;) {
      for (std::size_t i = 0; i < buttons.size(); ++i) std::cout << "  " << (i + 1) << ") " << buttons[i]->text << "\n";
      std::cout << "Choose: " << std::flush;
      std::string choice = readLine(false);
      std::size_t n = std::strtoul(choice.c_str(), nullptr, 10);
      if (n >= 1 && n <= buttons.size()) return buttons[n - 1]->id;
    }
  } catch (const std::exception&) {
    return IDCANCEL;
  }
}

struct Button {
  const char* text;
  int id;
};

std::vector<Button> boxButtons(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL: return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default: return {{"OK", IDOK}};
  }
}

int consoleBox(const PromptMessageBox& box) {
  try {
    std::cout << "\n== " << box.caption << " ==\n" << box.text << "\n";
    auto buttons = boxButtons(box.type);
    for (;;) {
      for (std::size_t i = 0; i < buttons.size(); ++i) std::cout << "  " << (i + 1) << ") " << buttons[i].text << "\n";
      std::cout << "Choose: " << std::flush;
      std::size_t n = std::strtoul(readLine(false).c_str(), nullptr, 10);
      if (n >= 1 && n <= buttons.size()) return buttons[n - 1].id;
    }
  } catch (const std::exception&) {
    return defaultBoxAnswer(box.type);
  }
}

}  // namespace

PromptHook setPromptHook(PromptHook h) {
  std::lock_guard<std::recursive_mutex> g(hookLock);
  PromptHook previous = hook();
  hook() = std::move(h);
  return previous;
}

void setInteractive(bool on) {
  std::lock_guard<std::recursive_mutex> g(hookLock);
  interactive = on;
}

std::vector<PromptRecord> promptLog() {
  std::lock_guard<std::mutex> g(logLock);
  return records();
}

void clearPromptLog() {
  std::lock_guard<std::mutex> g(logLock);
  records().clear();
}

int defaultBoxAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

int askDialog(PromptDialog& dialog) {
  int answer = IDCANCEL;
  {
    std::lock_guard<std::recursive_mutex> g(hookLock);
    if (hook().dialog) {
      answer = hook().dialog(dialog);
    } else if (consoleAvailable()) {
      answer = consoleDialog(dialog);
    }
  }
  // The log keeps what the screen showed: a password field as one '*' per character, never
  // the password itself.
  PromptDialog kept = dialog;
  for (auto& c : kept.controls) {
    if (c.kind == PromptControl::Password) c.text.assign(c.text.size(), '*');
  }
  std::lock_guard<std::mutex> g(logLock);
  records().push_back(PromptRecord{std::move(kept), {}, answer});
  return answer;
}

int askMessageBox(const PromptMessageBox& box) {
  int answer = defaultBoxAnswer(box.type);
  {
    std::lock_guard<std::recursive_mutex> g(hookLock);
    if (hook().messageBox) {
      answer = hook().messageBox(box);
    } else if (consoleAvailable()) {
      answer = consoleBox(box);
    }
  }
  std::lock_guard<std::mutex> g(logLock);
  records().push_back(PromptRecord{{}, box, answer});
  return answer;
}

void askHelp(const PromptHelp& help) {
  std::lock_guard<std::recursive_mutex> g(hookLock);
  if (hook().help) {
    hook().help(help);
  } else if (consoleAvailable()) {
    std::cout << "(help: " << help.file << ", topic " << help.data << ")\n";
  }
}

}  // namespace hvx::win32
