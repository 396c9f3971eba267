@echo off
setlocal EnableExtensions
cd /d "%~dp0"
rem COLMAP project for this turntable capture.
rem COLMAP_DIR: the folder COLMAP was unpacked to (the one with COLMAP.bat
rem and the bin folder). Leave it empty when COLMAP is on the PATH.
set "COLMAP_DIR="
if defined COLMAP_DIR goto have_dir
for %%I in (colmap.exe) do set "COLMAP_EXE=%%~$PATH:I"
if not defined COLMAP_EXE goto find_bat
for %%I in ("%COLMAP_EXE%") do set "EXE_DIR=%%~dpI"
for %%I in ("%EXE_DIR%..") do set "COLMAP_DIR=%%~fI"
if exist "%COLMAP_DIR%\lib\" goto have_dir
set "COLMAP_DIR="
goto have_exe
:find_bat
for %%I in (COLMAP.bat) do set "COLMAP_BAT=%%~$PATH:I"
if not defined COLMAP_BAT goto no_colmap
for %%I in ("%COLMAP_BAT%") do set "COLMAP_DIR=%%~dpI"
:have_dir
if "%COLMAP_DIR:~-1%"=="\" set "COLMAP_DIR=%COLMAP_DIR:~0,-1%"
set "COLMAP_EXE=%COLMAP_DIR%\bin\colmap.exe"
set "PATH=%COLMAP_DIR%\lib;%PATH%"
set "QT_PLUGIN_PATH=%COLMAP_DIR%\lib;%QT_PLUGIN_PATH%"
if not exist "%COLMAP_EXE%" goto no_colmap
:have_exe
echo COLMAP: %COLMAP_EXE%
set COLMAP="%COLMAP_EXE%"
set "IMAGES=D:\shots\vase %%1 %%%%"
rem USE_GPU=1: features on an NVIDIA card COLMAP supports (faster);
rem 0: on the processor (works everywhere).
set "USE_GPU=0"
set "XG=--FeatureExtraction.use_gpu"
set "MG=--FeatureMatching.use_gpu"
:extract
if exist database.db del database.db
%COLMAP% feature_extractor --database_path database.db --image_path "%IMAGES%" --image_list_path image_list.txt --ImageReader.mask_path masks --ImageReader.single_camera 1 --ImageReader.camera_model SIMPLE_RADIAL %XG% %USE_GPU%
if not errorlevel 1 goto match
if "%XG%"=="--SiftExtraction.use_gpu" goto fail
echo Older COLMAP: trying its option name (SiftExtraction) ...
set "XG=--SiftExtraction.use_gpu"
goto extract
:match
%COLMAP% exhaustive_matcher --database_path database.db %MG% %USE_GPU%
if not errorlevel 1 goto matched
if "%MG%"=="--SiftMatching.use_gpu" goto fail
echo Older COLMAP: trying its option name (SiftMatching) ...
set "MG=--SiftMatching.use_gpu"
goto match
:matched
if exist points_*.ply del points_*.ply
if not exist sparse mkdir sparse
%COLMAP% mapper --database_path database.db --image_path "%IMAGES%" --output_path sparse
if errorlevel 1 goto fail
if exist sparse\0\images.bin %COLMAP% model_converter --input_path sparse\0 --output_path points_colmap_solve.ply --output_type PLY
echo [OK] Model in sparse\0
if exist points_colmap_solve.ply echo [OK] Point cloud: points_colmap_solve.ply
echo README_COLMAP.txt says what each file is for.
goto end
:no_colmap
echo [ERROR] COLMAP was not found. Open run_colmap.bat in Notepad and set
echo COLMAP_DIR to the folder COLMAP was unpacked to (the one with COLMAP.bat).
goto end
:fail
echo [ERROR] COLMAP stopped - see the messages above.
:end
pause
