/* A use of qvnaux.dll, so that the linker puts it in the package's import
   table, as a package that needs a runtime package has it. */
__declspec(dllimport) int QvnAux(void);

__declspec(dllexport) int QvnUseAux(void) { return QvnAux(); }
