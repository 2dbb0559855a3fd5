#pragma once

#include <cstdio>
#include <string>

// A stream into a temporary file; what was written so far, as text.
class CMemoryStream {
public:
    CMemoryStream() : m_pFile(std::tmpfile()) {}
    ~CMemoryStream() { std::fclose(m_pFile); }
    std::FILE* File() const { return m_pFile; }
    std::string Text()
    {
        std::fflush(m_pFile);
        const long nEnd = std::ftell(m_pFile);
        std::string strText(static_cast<std::size_t>(nEnd), '\0');
        std::rewind(m_pFile);
        strText.resize(std::fread(strText.data(), 1, strText.size(), m_pFile));
        std::fseek(m_pFile, 0, SEEK_END);
        return strText;
    }

private:
    std::FILE* m_pFile;
};
