/*
 * Holds the option editor's help as one table of 63 lines, seven paragraphs of nine, and hands
 * them out by number or in sequence. A caller can set the read position to a paragraph's first
 * line and then call Next repeatedly; Next fetches through Line, which turns the number into a
 * table index. The read position is the only state an object holds, while the text is shared by
 * all objects.
 */
#include "app/help_texts.h"

#include <array>

namespace portivo {

namespace {
// A text belongs to its paragraph only by its place here, so each paragraph must fill nine
// entries, the short ones with empty strings. ParagraphOf(3) is 7717 + 9 * 2 = 7735, which is
// index 18, the first line about the work directory. An entry added or dropped in the middle
// shifts the paragraphs after it. Too many entries do not compile, but too few do: the array is
// then filled up with empty strings at its end.
const std::array<std::string, HelpTexts::kLastLine - HelpTexts::kFirstLine + 1> kLines = {
    // Input path
    "Please enter the DRIVE, DIRECTORY, and FILE MASK that you",
    "wish to use for this transfer. For all the files in the",
    "root directory of drive A: you would use A:\\*.*. For all",
    "the files in the utility directory on drive c: that have",
    "the extension .ARC you would use C:\\UTILITY\\*.ARC This",
    "must be a valid drive and directory specification. If the",
    "directory and file mask that you specify is invalid or if",
    "no files match the specification, you will not see any",
    "files in the file window.",
    // Output path
    "Please enter the DRIVE and DIRECTORY that you wish to",
    "copy the converted files to after the conversion process.",
    "This must be a valid directory. If the directory you wish",
    "to use does not exist then use the Shell command to exit",
    "to DOS and create the directory. Type 'Exit' to return to",
    "Portivo from DOS. Do not put in the last backslash and do",
    "not use a file specification. The root directory of drive",
    "B would be specified as 'B:' NOT 'B:\\'.",
    "",
    // Work directory
    "This is the name of a TEMPORARY directory that will be",
    "created as a subdirectory of the default directory. It",
    "should not be the same name an existing directory as all",
    "files in this subdirectory will be erased and the sub-",
    "directory will be deleted. My suggestion is to leave this",
    "named $work$. Do not use any backslashes and do not use a",
    "file specification.",
    "",
    "",
    // Archive command
    "This is the command used to RE-archive the selected files.",
    "You should type here the commands that will do this. For",
    "instance: The command line to archive a file with PKXARC",
    "is PKARC [archive name] [filelist]. You would type ONLY",
    "PKARC AS the archive command. Portivo will furnish all the",
    "filenames. The correct archive command for LHARC would be",
    "'LHARC a'. Basically this command should contain the",
    "command and all option switches that you want executed when",
    "the selected files are re-archived.",
    // New file extension
    "This is the file extension that is the DEFAULT of the",
    "program that you have selected to RE-archive the selected",
    "files. For instance if you are using PKZIP then this should",
    "be .ZIP. If you are using LHARC this should be .LZH ect.",
    "If you choose .ZIP for this and then use LHARC to archive",
    "the files they will NOT be copied to the output directory",
    "properly. I have left this to the user to set so that if",
    "a new program becomes available with a different default",
    "extension the program will work with it also.",
    // Colour toggle
    "You have a choice between color & mono. Type Color if you",
    "want Color. Type Mono if you want Mono. I like the colors",
    "that I have chosen to use. If you want to reconfigure the",
    "colors to suit your own taste, you will have to use a word",
    "processor to edit the file named PORTIVO.CFG. It should be",
    "simple enough to figure out. Save the file in ASCII format.",
    "Saving it in your word processor's format could mess things",
    "up a bit.",
    "",
    // Snow toggle
    "Set this to Fast if your screen never has snow on it. Set",
    "it to Slow if you have a CGA screen that has a lot of snow.",
    "If you still have a slow CGA it is time to consider an",
    "upgrade. You are missing tons of capability if you don't",
    "have VGA or at least EGA.",
    "",
    "",
    "",
    "",
};
// Line returns a reference, so its out-of-range answer needs an object that outlives the call.
const std::string kNone;
}  // namespace

const std::string& HelpTexts::Line(int number) {
    if (number < kFirstLine || number > kLastLine) return kNone;
    // The check above keeps the index within 0 to 62 (7779 - 7717), which operator[] does not test
    // itself.
    return kLines[static_cast<std::size_t>(number - kFirstLine)];
}

// Line gets the old position and the member moves on, even beyond the last line, until SetPosition
// brings it back. From 7744, the archive command's paragraph, nine calls lead to 7753, where the
// paragraph on the new extension begins.
const std::string& HelpTexts::Next() { return Line(position_++); }

}  // namespace portivo
