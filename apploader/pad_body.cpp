// Build step: pads the raw apploader image with zero bytes to the exact length
// of the apploader body in the boot header image, and refuses a longer image.
//
//   pad_body <raw image> <padded body>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace vorlin {
namespace {

// Serves as both limit and output length, 8416 bytes: an image of exactly that size passes and
// gets no padding.
constexpr std::size_t apploader_body_size = 0x20E0;

bool read_whole_file(const char *path, std::vector<char> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Stream buffer iterators take each byte as it is; formatted reading would skip bytes that
    // look like white space. An empty file gives an empty vector.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_whole_file(const char *path, const std::vector<char> &bytes)
{
    // A failed open leaves the stream in its failed state and the write then does nothing, so the
    // test on return covers both.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int pad_body(const char *raw_path, const char *body_path)
{
    std::vector<char> bytes;
    if (!read_whole_file(raw_path, bytes)) {
        std::cerr << "apploader body: cannot read " << raw_path << "\n";
        return 1;
    }
    // Must come before the resize, which would silently cut a longer image. The output is still
    // untouched here, so a refusal keeps an earlier body file.
    if (bytes.size() > apploader_body_size) {
        std::cerr << "apploader body: " << bytes.size() << " bytes is longer than the "
                  << apploader_body_size << " bytes the boot header image holds, by "
                  << bytes.size() - apploader_body_size << "\n";
        return 1;
    }
    // Taken before the resize changes the size: an 8000-byte image gets 416 zeros and is reported
    // with 416 left.
    const std::size_t used = bytes.size();
    bytes.resize(apploader_body_size, '\0');
    if (!write_whole_file(body_path, bytes)) {
        std::cerr << "apploader body: cannot write " << body_path << "\n";
        return 1;
    }
    std::cout << "apploader body: " << used << " bytes of " << apploader_body_size << " ("
              << apploader_body_size - used << " left)\n";
    return 0;
}

} // namespace
} // namespace vorlin

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: pad_body <raw image> <padded body>\n";
        return 1;
    }
    return vorlin::pad_body(argv[1], argv[2]);
}
