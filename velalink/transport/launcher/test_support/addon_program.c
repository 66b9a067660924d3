/* An add-on program for the launcher's tests: writes the command line it was
   started with to the file named by its first argument; with a second argument
   "wait" it then stays six seconds. */
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 2;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(file);
    if (argc > 2 && lstrcmpA(argv[2], "wait") == 0) Sleep(6000);
    return 0;
}
