// pxcontent: compiles the built-in content source into the bundle's content folders.
//   pxcontent --ids FILE [--ids FILE ...] --images DIR SOURCE -o OUTPUT_ROOT [--stamp FILE]
// Exit codes: 0 success, 1 failure ("file: message" on stderr, the message naming any result code),
// 2 usage error.

#include <buildtools/pxcontent/ContentCompiler.h>
#include <buildtools/pxrc/PxrcDriver.h>
#include <foundation/vCFileTypeInfo.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: pxcontent --ids FILE [--ids FILE ...] --images DIR SOURCE -o OUTPUT_ROOT [--stamp FILE]\n";
    return 2;
}

int Failure(const std::string& file, const std::string& message)
{
    std::cerr << file << ": " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> idFiles;
    std::string images;
    std::string source;
    std::string output;
    std::string stamp;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--ids" && hasValue)
            idFiles.push_back(args[++i]);
        else if (args[i] == "--images" && hasValue)
            images = args[++i];
        else if (args[i] == "-o" && hasValue)
            output = args[++i];
        else if (args[i] == "--stamp" && hasValue)
            stamp = args[++i];
        else if (source.empty() && !args[i].empty() && args[i][0] != '-')
            source = args[i];
        else
            return Usage();
    }
    if (source.empty() || output.empty() || images.empty())
        return Usage();

    // The engine's writers name their picture format ("PNG") through the registered image types.
    if (RegisterImageFileTypes())
        return Failure(source, "the image file types cannot be registered");
    CIdTable ids;
    for (const std::string& file : idFiles) {
        CSourceParser parser;
        std::vector<SourceNode> nodes;
        if (!parser.ParseFile(file, nodes))
            return Failure(file, parser.Error());
        if (!ids.Collect(nodes))
            return Failure(file, ids.Error());
    }
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    if (!parser.ParseFile(source, nodes))
        return Failure(source, parser.Error());
    CContentCompiler compiler(ids, images);
    if (!compiler.Compile(nodes, output))
        return Failure(source, compiler.Error());
    if (!stamp.empty() && WriteFileAtomically(stamp, std::to_string(compiler.Written().size()) + " files\n"))
        return Failure(stamp, "cannot be written");
    return 0;
}
