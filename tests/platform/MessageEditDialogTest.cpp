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

}  // namespace
