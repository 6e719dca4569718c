// A stand-in for a dialog program (zenity, kdialog): a shell script that keeps what it is given
// (its arguments, its standard input) and behaves as zenity does towards its locale. It refuses its
// arguments (status 255) unless its locale's character set is UTF-8, and it prints a file name as
// GTK does: in UTF-8, read in the filename encoding that G_FILENAME_ENCODING names (UTF-8 by
// default), "(null)" where the name is not in it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

class DialogStandIn {
public:
    // The programs go to `folder`/bin, what they are told and answer to `folder` itself.
    explicit DialogStandIn(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder + "/bin");
    }

    void Install(const std::string& program) const {
        const std::string path = m_folder + "/bin/" + program;
        std::ofstream(path)
            << "#!/bin/sh\n"
               "dir='"
            << m_folder
            << "'\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/args\"; done\n"
               "if [ \"$(/usr/bin/locale charmap 2>/dev/null)\" != UTF-8 ]; then\n"
               "  echo 'This option is not available. Please see --help for all possible "
               "usages.' >&2\n"
               "  exit 255\n"
               "fi\n"
               "n=0\n"
               "[ -f \"$dir/runs\" ] && read -r n < \"$dir/runs\"\n"
               "n=$((n + 1))\n"
               "echo $n > \"$dir/runs\"\n"
               "/bin/cat > \"$dir/input$n\"\n"
               "if name=$(/usr/bin/iconv -f \"${G_FILENAME_ENCODING:-UTF-8}\" -t UTF-8 "
               "\"$dir/answer$n\" 2>/dev/null); then\n"
               "  printf '%s\\n' \"$name\"\n"
               "else\n"
               "  echo '(null)'\n"
               "fi\n"
               "status=0\n"
               "[ -f \"$dir/status$n\" ] && read -r status < \"$dir/status$n\"\n"
               "[ \"$status\" = -1 ] && kill -KILL $$\n"
               "exit $status\n";
        chmod(path.c_str(), 0755);
    }
    // A program of that name that cannot be started.
    void InstallBroken(const std::string& program) const {
        const std::string path = m_folder + "/bin/" + program;
        std::ofstream(path) << "#!/nonexistent/interpreter\n";
        chmod(path.c_str(), 0755);
    }

    // The run-th run of a stand-in (counted from 1) prints `answer` and ends with `status`; a
    // status of -1 ends it by a signal instead.
    void Answer(int run, const std::string& answer, int status = 0) const {
        std::ofstream(m_folder + "/answer" + std::to_string(run), std::ios::binary) << answer;
        std::ofstream(m_folder + "/status" + std::to_string(run)) << status;
    }

    // What the run-th run read on its standard input.
    std::string Input(int run) const {
        std::ifstream in(m_folder + "/input" + std::to_string(run), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The arguments of every run so far, one a line; forgets them and starts counting runs anew.
    std::string TakeArgs() const {
        std::string args;
        {
            std::ifstream in(m_folder + "/args", std::ios::binary);
            args.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove(m_folder + "/args");
        std::filesystem::remove(m_folder + "/runs");
        return args;
    }

    std::string Bin() const { return m_folder + "/bin"; }

private:
    std::string m_folder;
};
