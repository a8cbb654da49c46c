#pragma once
// Whole-file reads and writes for test fixtures: bytes as they are, no
// error reporting (a missing file reads as empty).
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
