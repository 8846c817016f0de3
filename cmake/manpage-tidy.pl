#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# Mends what help2man does to a Chinese --help: the usage lines (given as SYNOPSIS instead) are
# dropped from DESCRIPTION, lines are not stretched to the margin, and a line break inside a
# Chinese sentence does not become a space.
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

local $/;
my $page = <STDIN>;
$page =~ s/(\.SH DESCRIPTION\n)用法：.*?\n\.PP\n/$1/s;
$page =~ s/^\.SH NAME$/.ad l\n.SH NAME/m;
my $cjk = qr/[\x{3000}-\x{9fff}\x{ff00}-\x{ffef}]/;
my @lines = split /\n/, $page, -1;
for my $i (0 .. $#lines - 1) {
  next if $i > 0 && $lines[$i - 1] =~ /^\.TP/;    # a tag line stands alone
  $lines[$i] .= '\\c' if $lines[$i] =~ /^[^.].*$cjk$/ && $lines[$i + 1] =~ /^$cjk/;
}
print join("\n", @lines);
