# cmake -DIN=content/show.toml -DOUT=FILE -P example_show.cmake: writes the example show,
# the shipped content file with its portraits in portraits/ beside it instead of in the
# repository's data/portraits. Stops when the file names its portraits differently, so
# the example cannot silently point at a folder that is not installed.
file(READ "${IN}" content)
set(repository_folder "\nfolder = \"../data/portraits\"\n")
string(FIND "${content}" "${repository_folder}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${IN}: no line folder = \"../data/portraits\" to point the example show at its portraits/")
endif()
string(REPLACE "${repository_folder}" "\nfolder = \"portraits\"\n" content "${content}")
# Installed, the preview is on the PATH.
string(REPLACE "build/release/run/content_sheet" "content_sheet" content "${content}")
file(WRITE "${OUT}" "${content}")
