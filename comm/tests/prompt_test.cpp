// The sign-on prompt over a scripted person: what a dialog hands back on OK, Cancel and Help.
#include <gtest/gtest.h>

#include <hvxtest.h>
#include <windows.h>

#include "pisysignonprompt.h"

namespace {

struct Script {
  std::function<int(hvx::win32::PromptDialog&)> step;
  std::vector<hvx::win32::PromptHelp> help;
  hvx::win32::PromptHook previous;
  explicit Script(std::function<int(hvx::win32::PromptDialog&)> s) : step(std::move(s)) {
    hvx::win32::PromptHook hook;
    hook.dialog = [this](hvx::win32::PromptDialog& d) { return step(d); };
    hook.help = [this](const hvx::win32::PromptHelp& h) { help.push_back(h); };
    previous = hvx::win32::setPromptHook(hook);
  }
  ~Script() { hvx::win32::setPromptHook(previous); }
};

int typeAndOk(hvx::win32::PromptDialog& d, const std::string& user, const std::string& password) {
  d.type(SIGNON_USERID, user);
  d.type(SIGNON_PASSWORD, password);
  return SIGNON_OK;
}

}  // namespace

TEST(SignOnPrompt, OkCancelAndAnEmptyPasswordField) {
  hvx::test::TempRoot root;
  PiSySignOnPrompt prompt;
  {
    Script script([](hvx::win32::PromptDialog& d) { return typeAndOk(d, "jim", "pw1"); });
    EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::OK);
  }
  EXPECT_EQ(prompt.userId(), PiNlString("jim"));
  EXPECT_EQ(prompt.password(), PiNlString("pw1"));
  {
    // The next dialog shows the last user ID and an empty password field.
    std::string shownUser, shownPassword;
    Script script([&](hvx::win32::PromptDialog& d) {
      shownUser = d.control(SIGNON_USERID)->text;
      shownPassword = d.control(SIGNON_PASSWORD)->text;
      d.type(SIGNON_USERID, "other");
      return SIGNON_CANCEL;
    });
    EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::CANCEL);
    EXPECT_EQ(shownUser, "jim");
    EXPECT_EQ(shownPassword, "");
  }
  EXPECT_EQ(prompt.userId(), PiNlString("jim")) << "Cancel changes nothing";
  {
    Script script([](hvx::win32::PromptDialog& d) { return typeAndOk(d, "jim", ""); });
    EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::OK);
  }
  EXPECT_EQ(prompt.password(), PiNlString("pw1")) << "an empty field keeps the last password";
  {
    Script script([](hvx::win32::PromptDialog&) { return IDCANCEL; });
    EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::CANCEL);
  }
}

TEST(SignOnPrompt, HelpOpensItsTopicAndLeavesTheDialogOpen) {
  hvx::test::TempRoot root;
  PiSySignOnPrompt prompt;
  Script script([](hvx::win32::PromptDialog& d) {
    if (d.round == 0) return static_cast<int>(SIGNON_HELP);
    return typeAndOk(d, "ann", "x");
  });
  EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::OK);
  ASSERT_EQ(script.help.size(), 1u);
  EXPECT_EQ(script.help[0].file, "hvxhelp.hlp");
  EXPECT_EQ(script.help[0].command, static_cast<unsigned>(HELP_CONTEXT));
  EXPECT_EQ(script.help[0].data, 8600u);
  EXPECT_EQ(prompt.userId(), PiNlString("ann"));
}

TEST(SignOnPrompt, NobodyToAnswerMeansCancel) {
  hvx::test::TempRoot root;
  PiSySignOnPrompt prompt;
  hvx::win32::PromptHook none = hvx::win32::setPromptHook({});
  EXPECT_EQ(prompt.showPrompt(PiNlString("HOSTA")), PiSySignOnPrompt::CANCEL);
  hvx::win32::setPromptHook(none);
}
