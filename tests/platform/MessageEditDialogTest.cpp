#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DialogStandIn.h"
#include "ScopedEnv.h"
#include "platform/MessageEditDialog.h"
#include "platform/Text.h"

using namespace platform;

namespace {

class MessageEditDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxmessageXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

// Under a locale whose character set is not UTF-8 (or one that is not installed) a dialog
// program still takes the Japanese caption and names and gives back the player's choice.
TEST_F(MessageEditDialogTest, EachDialogProgramTakesItsArgumentsUnderAnyLocale) {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", nullptr);
    const std::string caption = Utf8ToCp932("メッセージウィンドウの内容を編集");
    for (const char* program : {"zenity", "kdialog"}) {
        const DialogStandIn dialogs(m_dir + "/" + program);
        dialogs.Install(program);
        ScopedEnv path("PATH", dialogs.Bin());
        for (const char* locale : {"C", "POSIX", "ja_JP.EUC-JP", "zh_CN.GB18030"}) {
            SCOPED_TRACE(std::string(program) + " under " + locale);
            ScopedEnv lang("LANG", locale);
            dialogs.Answer(1, "1");  // the speaker
            dialogs.Answer(2, "とても\n短い");
            MessageEditFields fields;
            fields.names = {Utf8ToCp932("ユイ"), Utf8ToCp932("名無し太郎")};
            fields.text = Utf8ToCp932("長い");
            ASSERT_TRUE(ShowMessageEditDialog(caption.c_str(), fields));
            EXPECT_EQ(fields.selected, 1);
            EXPECT_EQ(fields.text, Utf8ToCp932("とても\n短い"));
            const std::string args = dialogs.TakeArgs();
            for (const char* arg : {"メッセージウィンドウの内容を編集", "名無し太郎"})
                EXPECT_NE(args.find(arg), std::string::npos) << arg << " in\n" << args;
        }
    }
}

// zenity edits the text it reads on its standard input: no file of it is left behind, however
// the game ends while the dialog is up.
TEST_F(MessageEditDialogTest, ZenityReadsTheTextOnItsStandardInput) {
    const DialogStandIn dialogs(m_dir + "/zenity");
    dialogs.Install("zenity");
    ScopedEnv path("PATH", dialogs.Bin());
    dialogs.Answer(1, "0");
    dialogs.Answer(2, "新しい");
    MessageEditFields fields;
    fields.names = {Utf8ToCp932("ユイ")};
    fields.text = Utf8ToCp932("一行目\n二行目");
    ASSERT_TRUE(ShowMessageEditDialog("", fields));
    EXPECT_EQ(dialogs.Input(2), "一行目\n二行目");
    const std::string args = dialogs.TakeArgs();
    EXPECT_EQ(args.find("--filename"), std::string::npos) << args;
}

// A dialog that ends without the player's OK changes nothing: cancelled, refused, or ended by a
// signal, at either of its two steps.
TEST_F(MessageEditDialogTest, ADialogEndedWithoutOkChangesNothing) {
    const DialogStandIn dialogs(m_dir + "/zenity");
    dialogs.Install("zenity");
    ScopedEnv path("PATH", dialogs.Bin());
    for (const int step : {1, 2}) {
        for (const int status : {1, 255, -1}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", status " + std::to_string(status));
            dialogs.Answer(1, "1", step == 1 ? status : 0);
            dialogs.Answer(2, "新しい", step == 2 ? status : 0);
            MessageEditFields fields;
            fields.names = {Utf8ToCp932("ユイ"), Utf8ToCp932("名無し太郎")};
            fields.text = Utf8ToCp932("古い");
            EXPECT_FALSE(ShowMessageEditDialog("", fields));
            EXPECT_EQ(fields.selected, 0);
            EXPECT_EQ(fields.text, Utf8ToCp932("古い"));
            dialogs.TakeArgs();
        }
    }
}

}  // namespace
