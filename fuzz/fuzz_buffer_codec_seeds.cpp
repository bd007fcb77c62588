// Seeds of fuzz_buffer_codec: a zlib stream of a JSON text, its Base64
// text, and a short run of typed little-endian values.
#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

void Put(const std::string& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::string json = "{\"Type\":\"Chunked\",\"key\":\"k1\",\"i\":1,\"of\":1,\"seq\":12}";
    uLongf length = compressBound(uLong(json.size()));
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(json.data()),
              uLong(json.size()), 6);
    packed.resize(length);
    Put(folder, "zlib", packed);
    Put(folder, "base64", "eJyrVgpJLKhUslJyzsgsyknRUcpOrVSyUspUMDIwUMovSFGyMjI0MtBRKk4tUrJSqgUAjMEJTg==");
    Put(folder, "typed", std::string("\x01\x02\x00\xff\xff\xff\xff\x00\x00\x80\x3f\x68\x69\x00\x00\x3c", 16));
    return 0;
}
