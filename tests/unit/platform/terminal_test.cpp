/*
 * Checks that IsTerminal says no when standard input or output is a pipe or a regular file.
 * CRedirected swaps the real stream of the test process and restores it in its destructor, so
 * IsTerminal is asked about the stream just as a program would ask. The same steps run for both
 * streams, with Windows handles or POSIX descriptors.
 */
#include "platform/terminal.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// One of the program's standard streams put on something else for the
// object's life, as a shell's redirection does.
class CRedirected {
public:
#if defined(_WIN32)
    // The saved handle is looked up through m_nStream, so m_nStream must stay declared before
    // m_hSaved.
    CRedirected(EStdStream eStream, HANDLE hOther)
        : m_nStream(eStream == EStdStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE),
          m_hSaved(::GetStdHandle(m_nStream))
    {
        ::SetStdHandle(m_nStream, hOther);
    }
    ~CRedirected() { ::SetStdHandle(m_nStream, m_hSaved); }

private:
    const DWORD m_nStream;
    const HANDLE m_hSaved;
#else
    // dup2 closes what the descriptor stood for, so a duplicate is taken first to keep the
    // original stream open. The member order matters here too.
    CRedirected(EStdStream eStream, int nOther)
        : m_nFd(eStream == EStdStream::Input ? STDIN_FILENO : STDOUT_FILENO), m_nSaved(::dup(m_nFd))
    {
        ::dup2(nOther, m_nFd);
    }
    // Puts the original back on its number, then closes the duplicate, which would otherwise leak
    // once per object.
    ~CRedirected()
    {
        ::dup2(m_nSaved, m_nFd);
        ::close(m_nSaved);
    }

private:
    const int m_nFd;
    const int m_nSaved;
#endif
};

}  // namespace

// A console or tty is seen by the programs themselves, started on a
// pseudo-terminal: tests/programs here, tests/windows under Wine.
TEST(Terminal, APipeAndAFileAreNoTerminal)
{
    CTempDirectory temp;
    const auto file = temp.Path() / "input.txt";
    std::ofstream(file) << "y\n";
    for (const EStdStream eStream : {EStdStream::Input, EStdStream::Output}) {
        SCOPED_TRACE(eStream == EStdStream::Input ? "input" : "output");
#if defined(_WIN32)
        HANDLE hRead = nullptr;
        HANDLE hWrite = nullptr;
        ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, nullptr, 0));
        // Opened for reading and writing, so one handle serves as input and as output.
        const HANDLE hFile = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
        {
            // A pipe has a read end and a write end, and the stream gets the one that fits its
            // direction. The inner block restores the stream before the handles are closed.
            const CRedirected pipe(eStream, eStream == EStdStream::Input ? hRead : hWrite);
            EXPECT_FALSE(IsTerminal(eStream)) << "a pipe";
        }
        {
            const CRedirected onFile(eStream, hFile);
            EXPECT_FALSE(IsTerminal(eStream)) << "a file";
        }
        ::CloseHandle(hRead);
        ::CloseHandle(hWrite);
        ::CloseHandle(hFile);
#else
        int anPipe[2];
        ASSERT_EQ(::pipe(anPipe), 0);
        const int nFile = ::open(file.c_str(), O_RDWR);
        ASSERT_GE(nFile, 0);
        {
            // The read end stands in for input and the write end for output; the block ends the
            // redirection before the descriptors are closed.
            const CRedirected pipe(eStream, eStream == EStdStream::Input ? anPipe[0] : anPipe[1]);
            EXPECT_FALSE(IsTerminal(eStream)) << "a pipe";
        }
        {
            const CRedirected onFile(eStream, nFile);
            EXPECT_FALSE(IsTerminal(eStream)) << "a file";
        }
        ::close(anPipe[0]);
        ::close(anPipe[1]);
        ::close(nFile);
#endif
    }
}
