// Digest and base64 built-ins of the "Vantry.." group.
#pragma once

// Adds md5_string_utf8, md5_string_unicode, md5_file, sha1_string_utf8, sha1_string_unicode,
// sha1_file, base64_encode and base64_decode to the function table.
void DigestBuiltins_Register();
