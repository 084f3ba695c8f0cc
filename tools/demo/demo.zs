# Zendra's headless demo: what the program shows at start, then a resize,
# the quit prompt answered No and then Yes.
print caption
print rect
print control optb_VKM
print control progb_Progress
print status 0
print status 1
print status 2
check optb_VKN
print control optb_VKN
size 640 480
print rect
print control pictb_L
answer box no
close
print caption
answer box yes
close
