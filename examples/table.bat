@echo off
rem The cosine table made by a firmware's own build, on Windows:
rem
rem   table.bat [FILE [STEPS]]
rem
rem makes FILE (TABLA.INC when none is given) with STEPS steps (256), by
rem tabrix.exe from the folder of this file or else from the PATH. tabrix
rem answers its two questions from the command line: nothing is asked, no
rem console window is needed, and only its closing lines are shown (on the
rem standard error). The batch file ends with tabrix's exit status, 0 when
rem the table is made, so that the build stops when it is not.
setlocal
set "name=%~1"
if "%name%"=="" set "name=TABLA.INC"
set "steps=%~2"
if "%steps%"=="" set "steps=256"
set "tabrix=tabrix.exe"
if exist "%~dp0tabrix.exe" set "tabrix=%~dp0tabrix.exe"
"%tabrix%" --name "%name%" --steps "%steps%"
exit /b %errorlevel%
