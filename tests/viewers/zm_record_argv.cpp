// A stand-in outside program for the executor tests: writes its working
// folder and each argument, length-prefixed so blanks, quotes and shell
// characters stay exact, to the file named by ZM_RECORD_FILE (appending one
// record per run). ZM_RECORD_MODE asks it to "fail" (exit 3), "crash"
// (abort) or "wait" (until its standard input closes); otherwise it exits 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* file = std::getenv("ZM_RECORD_FILE");
    const char* modeText = std::getenv("ZM_RECORD_MODE");
    const std::string mode = modeText ? modeText : "";
    if (file && *file) {
        if (FILE* out = std::fopen(file, "ab")) {
            char cwd[4096] = {0};
            if (!getcwd(cwd, sizeof cwd))
                cwd[0] = 0;
            std::fprintf(out, "run %d\ncwd %zu:%s\n", argc - 1, std::strlen(cwd), cwd);
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "arg %zu:%s\n", std::strlen(argv[i]), argv[i]);
            std::fclose(out);
        }
    }
    if (mode == "fail")
        return 3;
    if (mode == "crash")
        std::abort();
    if (mode == "wait") {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
    }
    return 0;
}
