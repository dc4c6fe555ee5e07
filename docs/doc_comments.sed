# doc_comments.sed -- hands the public headers' plain comments to Doxygen as its own (the docs
# target's input filter): the block at the top describes the file, a comment before a declaration
# documents it, and one after a member on the same line documents that member.
1,/^[^/]/{
  s#^//\( \|$\)#///\1#
  1s#^/// [^ ]* -- #/// \\file\n/// #
  b
}
s#^\( *\)//\( \|$\)#\1///\2#
s#\([;,{]\)\( *\)// #\1\2///< #
